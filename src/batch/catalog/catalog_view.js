// The 3D view of a card's object: its picture opens it, drawn with WebGL2
// as the pictures are drawn (the same side, projection, fit, light and 256
// shades), so that its first frame is the picture; then turned, zoomed
// and reset with the mouse or the keys.
(function(){
'use strict';
var main=document.getElementById('files');
if(!main)return;
var SIZE=Number(main.getAttribute('data-size'))||512,UP=Number(main.getAttribute('data-up'));
var side=(main.getAttribute('data-view')||'').split(',').map(Number);
var turned=side.length===2&&side.every(isFinite);
var AZ0=turned?side[0]:-45,EL0=turned?side[1]:Math.asin(1/Math.sqrt(3))*180/Math.PI;
var STEP=15,RATE=0.5;
var probe=document.createElement('canvas').getContext('webgl2');
if(!probe){
var note=document.createElement('p');note.className='noview';note.id='noview';
note.textContent='This browser offers no WebGL2: the 3D views cannot be shown, and each picture opens as a picture.';
main.parentNode.insertBefore(note,main);return;}
// The light, from above and a little to the right, in view space.
var R2=Math.SQRT1_2,R6=1/Math.sqrt(6),R3=1/Math.sqrt(3);
var L=(function(){var x=0.5,y=-0.3,z=1,n=Math.hypot(x,y,z);x/=n;y/=n;z/=n;
return[(x+y)*R2,(-x+y+2*z)*R6,(x-y+z)*R3];})();
var box=document.createElement('div');box.id='view';box.hidden=true;box.setAttribute('role','dialog');
box.setAttribute('aria-modal','true');box.tabIndex=-1;
box.innerHTML='<div class="frame"><canvas width="'+SIZE+'" height="'+SIZE+'"></canvas>'+
'<p class="status"></p><p class="facts"></p><p class="keys">drag: turn &middot; wheel: zoom &middot; '+
'arrows, + and -: the same &middot; double-click or Esc: first view &middot; Esc again: close</p>'+
'<p><label><input type="checkbox" class="edges"> edges</label> <button type="button" class="reset">first view</button> '+
'<button type="button" class="close">close</button></p></div>';
document.body.appendChild(box);
var canvas=box.querySelector('canvas'),status=box.querySelector('.status'),facts=box.querySelector('.facts');
var edgesBox=box.querySelector('.edges');
var gl=canvas.getContext('webgl2',{antialias:false,preserveDrawingBuffer:true,premultipliedAlpha:false});
function shader(type,text){var s=gl.createShader(type);gl.shaderSource(s,text);gl.compileShader(s);
if(!gl.getShaderParameter(s,gl.COMPILE_STATUS))throw new Error(gl.getShaderInfoLog(s));return s;}
var prog=gl.createProgram();
gl.attachShader(prog,shader(gl.VERTEX_SHADER,'#version 300 es\n'+
'in vec3 p;uniform mat3 M;uniform vec3 c;uniform vec3 s;uniform float ps;uniform float hp;out vec3 w;\n'+
'void main(){w=M*p;vec3 q=w-c;vec2 xy=vec2(q.x*s.x,q.y*s.y);\n'+
// A point is drawn as the pictures draw it: a square about its pixel.
'if(ps>0.0){vec2 px=(xy+1.0)*hp;xy=vec2(floor(px.x)+0.5,ceil(px.y)-0.5)/hp-1.0;}\n'+
'gl_Position=vec4(xy,-q.z*s.z,1.0);gl_PointSize=max(ps,1.0);}'));
gl.attachShader(prog,shader(gl.FRAGMENT_SHADER,'#version 300 es\nprecision highp float;\n'+
'in vec3 w;uniform vec3 L;uniform int mode;out vec4 o;\n'+
'void main(){if(mode==1){o=vec4(240.0,120.0,60.0,255.0)/255.0;return;}\n'+
'if(mode==2){o=vec4(0.12,0.16,0.24,1.0);return;}\n'+
'vec3 n=cross(dFdx(w),dFdy(w));float l=length(n);float lit=l>0.0?abs(dot(n,L))/l:0.0;\n'+
'float i=floor(clamp(lit*255.0+0.5,0.0,255.0));float b=0.25+0.75*i/255.0;\n'+
'o=vec4(floor(vec3(176.0,196.0,222.0)*b+0.5)/255.0,1.0);}'));
gl.bindAttribLocation(prog,0,'p');gl.linkProgram(prog);
if(!gl.getProgramParameter(prog,gl.LINK_STATUS))throw new Error(gl.getProgramInfoLog(prog));
var U={};['M','c','s','ps','hp','L','mode'].forEach(function(k){U[k]=gl.getUniformLocation(prog,k);});
var vao=gl.createVertexArray(),posBuf=gl.createBuffer(),idxBuf=gl.createBuffer(),edgeBuf=gl.createBuffer();
var cam={az:AZ0,el:EL0,zoom:1},obj=null,opener=null,edgeCount=0;
// Geometry files call tarvolenGeometry(id, data) once loaded.
var waiting={};
window.tarvolenGeometry=function(id,g){var f=waiting[id];if(f){delete waiting[id];f(g);}};
function load(src){var id=src.replace(/^.*\//,'').replace(/\.js$/,'');
return new Promise(function(res,rej){waiting[id]=res;var s=document.createElement('script');s.src=src;
s.onload=function(){s.remove();};s.onerror=function(){delete waiting[id];s.remove();rej(new Error('cannot load '+src));};
document.head.appendChild(s);});}
function pause(){return new Promise(function(r){setTimeout(r,0);});}
// Base64 to bytes, a slice at a time, so that the page stays alive.
async function bytesOf(text){var bin=atob(text),n=bin.length,out=new Uint8Array(n);
for(var i=0;i<n;){var end=Math.min(n,i+(1<<20));for(;i<end;++i)out[i]=bin.charCodeAt(i);if(i<n)await pause();}
return out;}
async function decode(g){
var pb=await bytesOf(g.p),pos=new Float32Array(pb.buffer,0,g.vertices*3);
var fb=await bytesOf(g.f),idx=new Uint32Array(g.faces*3),at=0,last=0;
for(var k=0;k<idx.length;){var end=Math.min(idx.length,k+(1<<20));
for(;k<end;++k){var z=0,shift=0,b;do{b=fb[at++];z+=(b&127)*Math.pow(2,shift);shift+=7;}while(b&128);
last+=(z%2)?-(z+1)/2:z/2;idx[k]=last;}
if(k<idx.length)await pause();}
return{pos:pos,idx:idx,origin:g.origin,faces:g.faces,vertices:g.vertices};}
// The data's axes turned so that the up axis is Z, as the pictures do.
function turn(){return UP===0?[[0,0,-1],[0,1,0],[1,0,0]]:UP===1?[[1,0,0],[0,0,-1],[0,1,0]]:[[1,0,0],[0,1,0],[0,0,1]];}
// Across, up and towards the viewer, from the viewer's side in degrees.
function basis(az,el){var a=az*Math.PI/180,e=el*Math.PI/180;
var b=[[-Math.sin(a),Math.cos(a),0],[-Math.sin(e)*Math.cos(a),-Math.sin(e)*Math.sin(a),Math.cos(e)],
[Math.cos(e)*Math.cos(a),Math.cos(e)*Math.sin(a),Math.sin(e)]];
var t=turn(),m=[];for(var r=0;r<3;++r){m.push([0,1,2].map(function(c){return b[r][0]*t[0][c]+b[r][1]*t[1][c]+b[r][2]*t[2][c];}));}
return m;}
function draw(){
if(!obj)return;
var m=basis(cam.az,cam.el),p=obj.pos,lo=[Infinity,Infinity,Infinity],hi=[-Infinity,-Infinity,-Infinity];
// The object's extent from this side, as the pictures fit it.
for(var i=0;i<p.length;i+=3){var x=p[i],y=p[i+1],z=p[i+2];if(x!==x)continue;
for(var r=0;r<3;++r){var v=m[r][0]*x+m[r][1]*y+m[r][2]*z;if(v<lo[r])lo[r]=v;if(v>hi[r])hi[r]=v;}}
if(!(lo[0]<=hi[0])){lo=[0,0,0];hi=[0,0,0];}
var span=Math.max(hi[0]-lo[0],hi[1]-lo[1]),scale=span>0?SIZE*0.9/span:1,half=SIZE/2,depth=Math.max(hi[2]-lo[2],1e-30)*0.5005;
gl.viewport(0,0,SIZE,SIZE);gl.clearColor(0,0,0,0);gl.clearDepth(1);gl.clear(gl.COLOR_BUFFER_BIT|gl.DEPTH_BUFFER_BIT);
gl.useProgram(prog);gl.bindVertexArray(vao);gl.enable(gl.DEPTH_TEST);gl.depthFunc(gl.LESS);
gl.uniformMatrix3fv(U.M,true,[].concat(m[0],m[1],m[2]));
gl.uniform3f(U.c,(lo[0]+hi[0])/2,(lo[1]+hi[1])/2,(lo[2]+hi[2])/2);
gl.uniform3f(U.s,scale*cam.zoom/half,scale*cam.zoom/half,1/depth);gl.uniform3f(U.L,L[0],L[1],L[2]);
gl.uniform1f(U.hp,half);gl.uniform1f(U.ps,0);
if(obj.faces>0){gl.enable(gl.POLYGON_OFFSET_FILL);gl.polygonOffset(1,1);gl.uniform1i(U.mode,0);
gl.bindBuffer(gl.ELEMENT_ARRAY_BUFFER,idxBuf);gl.drawElements(gl.TRIANGLES,obj.faces*3,gl.UNSIGNED_INT,0);
gl.disable(gl.POLYGON_OFFSET_FILL);
if(edgesBox.checked){gl.depthFunc(gl.LEQUAL);gl.uniform1i(U.mode,2);gl.bindBuffer(gl.ELEMENT_ARRAY_BUFFER,edgeBuf);
gl.drawElements(gl.LINES,edgeCount,gl.UNSIGNED_INT,0);gl.depthFunc(gl.LESS);}
}else{gl.uniform1i(U.mode,1);gl.uniform1f(U.ps,2*Math.max(1,Math.floor(SIZE/256))+1);gl.drawArrays(gl.POINTS,0,obj.vertices);}
box.setAttribute('data-az',String(cam.az));box.setAttribute('data-el',String(cam.el));box.setAttribute('data-zoom',String(cam.zoom));}
function edges(){if(edgeCount||!obj)return;var f=obj.idx,e=new Uint32Array(f.length*2);
for(var i=0,j=0;i<f.length;i+=3,j+=6){e[j]=f[i];e[j+1]=e[j+2]=f[i+1];e[j+3]=e[j+4]=f[i+2];e[j+5]=f[i];}
gl.bindBuffer(gl.ELEMENT_ARRAY_BUFFER,edgeBuf);gl.bufferData(gl.ELEMENT_ARRAY_BUFFER,e,gl.STATIC_DRAW);edgeCount=e.length;}
function sizes(o){var p=o.pos,lo=[Infinity,Infinity,Infinity],hi=[-Infinity,-Infinity,-Infinity];
for(var i=0;i<p.length;i+=3)for(var k=0;k<3;++k){var v=p[i+k];if(v<lo[k])lo[k]=v;if(v>hi[k])hi[k]=v;}
return lo[0]<=hi[0]?hi.map(function(h,k){return h-lo[k];}):[0,0,0];}
function fmt(v){return Number(v.toPrecision(6)).toString();}
function reset(){cam.az=AZ0;cam.el=EL0;cam.zoom=1;draw();}
function moved(){return cam.az!==AZ0||cam.el!==EL0||cam.zoom!==1;}
function close(){box.hidden=true;obj=null;edgeCount=0;document.documentElement.classList.remove('viewing');
if(opener){opener.focus({preventScroll:true});opener=null;}}
var ticket=0;
async function open(link){
var mine=++ticket;opener=link;cam={az:AZ0,el:EL0,zoom:1};obj=null;edgeCount=0;
box.hidden=false;document.documentElement.classList.add('viewing');box.focus({preventScroll:true});
status.textContent='loading\u2026';facts.textContent='';
gl.clearColor(0,0,0,0);gl.clear(gl.COLOR_BUFFER_BIT);box.setAttribute('data-state','loading');
try{
var o=await decode(await load(link.getAttribute('data-geometry')));
if(mine!==ticket)return;
gl.bindVertexArray(vao);gl.bindBuffer(gl.ARRAY_BUFFER,posBuf);gl.bufferData(gl.ARRAY_BUFFER,o.pos,gl.STATIC_DRAW);
gl.enableVertexAttribArray(0);gl.vertexAttribPointer(0,3,gl.FLOAT,false,0,0);
gl.bindBuffer(gl.ELEMENT_ARRAY_BUFFER,idxBuf);gl.bufferData(gl.ELEMENT_ARRAY_BUFFER,o.idx,gl.STATIC_DRAW);
obj=o;if(edgesBox.checked)edges();
var s=sizes(o);status.textContent='';
facts.textContent='XYZ'[isNaN(UP)?2:UP]+' up \u00b7 size '+fmt(s[0])+' \u00d7 '+fmt(s[1])+' \u00d7 '+fmt(s[2])+
' (x \u00d7 y \u00d7 z) \u00b7 '+o.vertices+' vertices, '+o.faces+' faces';
draw();box.setAttribute('data-state','shown');
}catch(err){if(mine===ticket){status.textContent=String(err.message||err);box.setAttribute('data-state','failed');}}}
document.addEventListener('click',function(ev){var a=ev.target.closest&&ev.target.closest('a[data-geometry]');
if(!a||ev.button!==0||ev.ctrlKey||ev.metaKey||ev.shiftKey)return;ev.preventDefault();open(a);});
box.querySelector('.close').addEventListener('click',close);
box.querySelector('.reset').addEventListener('click',reset);
edgesBox.addEventListener('change',function(){edges();draw();});
box.addEventListener('click',function(ev){if(ev.target===box)close();});
var drag=null;
canvas.addEventListener('pointerdown',function(ev){drag={x:ev.clientX,y:ev.clientY};try{canvas.setPointerCapture(ev.pointerId);}catch(e){}});
canvas.addEventListener('pointermove',function(ev){if(!drag)return;
cam.az-=(ev.clientX-drag.x)*RATE;cam.el=Math.max(-90,Math.min(90,cam.el+(ev.clientY-drag.y)*RATE));
drag={x:ev.clientX,y:ev.clientY};draw();});
canvas.addEventListener('pointerup',function(){drag=null;});
canvas.addEventListener('pointercancel',function(){drag=null;});
canvas.addEventListener('wheel',function(ev){ev.preventDefault();cam.zoom*=Math.exp(-ev.deltaY*0.001);draw();},{passive:false});
canvas.addEventListener('dblclick',reset);
box.addEventListener('keydown',function(ev){var k=ev.key;
if(k==='Escape'){ev.preventDefault();if(moved())reset();else close();return;}
if(k==='ArrowLeft')cam.az+=STEP;else if(k==='ArrowRight')cam.az-=STEP;
else if(k==='ArrowUp')cam.el=Math.min(90,cam.el+STEP);else if(k==='ArrowDown')cam.el=Math.max(-90,cam.el-STEP);
else if(k==='+'||k==='=')cam.zoom*=1.25;else if(k==='-')cam.zoom/=1.25;else return;
ev.preventDefault();draw();});
})();
